// The engine's events: a code pointer and the context it is called with, as a method of an object is.
// Two events with the same code are the same handler whatever their contexts (the trigger handler is
// replaced only when its code changes). Bind a member function with EngineEvent<...>::bind<&C::f>(obj).
#pragma once

#include "hbx/app/scan_buffer.h"

#include <cstdint>

namespace hbx::app {

template <typename... Args>
class EngineEvent {
public:
    using Code = void (*)(void* context, Args...);

    EngineEvent() = default;
    EngineEvent(Code code, void* context) : code_(code), context_(context) {}

    // obj->*Method as an event; one code pointer per method, so rebinding to another object keeps the code.
    template <auto Method, typename T>
    static EngineEvent bind(T* obj)
    {
        return EngineEvent([](void* c, Args... a) { (static_cast<T*>(c)->*Method)(a...); }, obj);
    }

    explicit operator bool() const { return code_ != nullptr; }
    void operator()(Args... a) const
    {
        if (code_ != nullptr)
            code_(context_, a...);
    }
    Code code() const { return code_; }
    void* context() const { return context_; }
    bool sameCode(const EngineEvent& other) const { return code_ == other.code_; }

private:
    Code code_ = nullptr;
    void* context_ = nullptr;
};

// Sender: the engine, or the worker thread that raised the event.
using NotifyEvent = EngineEvent<void* /*sender*/>;
// One frame; the flag is always false.
using ImageEvent = EngineEvent<const ScanBuffer& /*buffer*/, bool /*flag*/>;
// (index, outline) per located code; (-1, null) once when the decode has ended.
using LocateEvent = EngineEvent<int32_t /*index*/, const IQuad* /*quad*/>;
using CalibrationDoneEvent = EngineEvent<int32_t /*result*/>;

} // namespace hbx::app
