// The user calibration's start: the exposure search on the card, with the reader lock held
// throughout so that no trigger poll or scan comes between.
#pragma once

#include "hbx/app/checked_thread.h"
#include "hbx/app/engine_event.h"
#include "hbx/app/scan_buffer.h"

namespace hbx::app {

class CalibThread : public CheckedThread {
public:
    // Reflectances are fractions; quad outlines the card in window coordinates.
    CalibThread(double rMin, double rMax, const IQuad& quad, CalibrationDoneEvent onDone);
    ~CalibThread() override;

protected:
    void DoExecute() override;

private:
    const CalibrationDoneEvent OnDone;
    const double RMin, RMax;
    const IQuad Quad;
};

} // namespace hbx::app
