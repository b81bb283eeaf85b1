// The checker's process-wide state and the operations behind the exported interface: the last
// analysis, its normalised text, the current language and one result slot per string getter.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ai_table.h"
#include "display_fields.h"
#include "element.h"
#include "messages.h"
#include "text.h"

namespace hbx::gs1 {

// Today's date in the local time zone.
LocalDate local_today();

class Checker {
public:
    using Clock = LocalDate (*)();
    explicit Checker(Clock clock = local_today) : clock_(clock) {}

    void init();
    void set_lang(const char *code);
    int analyse(const char *data, int len, int flags);
    int overall_status() const { return overall_; }
    int status(int i) const;
    int err_count(int i) const;
    int warn_count(int i) const;
    const char *err_str(int i, int k);
    const char *warn_str(int i, int k);
    const char *cooked() const { return has_cooked_ ? cooked_.data() : nullptr; }
    int cooked_length() const;
    const char *element(int i) const;
    int element_length(int i) const;
    const char *data(int i) const;
    int data_length(int i) const;
    const char *ai(int i);
    const char *title(int i);
    const char *info_str(int i);
    const char *assoc_str(int i);
    int field_count(int i) const;
    const char *field(int i, int j);
    const char *gtin_str(const char *data, int len);

    MessageCatalog &messages() { return messages_; }

private:
    int check_index(int i) const; // 0, AICW_ERR_NO_DATA or AICW_ERR_BAD_INDEX
    int data_offset(int i) const; // offset of the data from the element start in the bracketed text
    FieldView field_view(int i) const;
    static const char *store(Text &slot, Text value);

    Clock clock_;
    MessageCatalog messages_;
    std::vector<Element> elements_;
    std::vector<ElementFields> fields_;
    std::vector<std::vector<uint32_t>> errors_, warnings_;
    int count_ = 0;
    std::vector<char> cooked_;
    bool has_cooked_ = false;
    int cooked_length_ = 0;
    int overall_ = 2;
    Text title_slot_, ai_slot_, err_slot_, warn_slot_, note_slot_, assoc_slot_, field_slot_;
    std::array<char, 15> gtin_{};
};

} // namespace hbx::gs1
