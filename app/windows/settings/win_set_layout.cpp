/*
 * Turns the big-endian bytes of one block into a win_set_layout. A reader steps through the block
 * and keeps the first failure it meets, so the parser can chain reads and judge the outcome once,
 * by whether a reason was recorded.
 */
#include "app/windows/settings/win_set_layout.h"

#include <cstring>

namespace {

// Reads the fields of one block in order; the first read that would pass the end fails and
// every read after it fails too.
class layout_reader {
public:
    layout_reader(const uint8_t* bytes, int32_t size) : b_(bytes), size_(size > 0 && bytes ? size_t(size) : 0) {}

    bool read16(int16_t* out)
    {
        // at_ never exceeds size_, so the unsigned subtraction cannot wrap. The high byte comes
        // first: FF FE reads as -2.
        if (!ok_ || size_ - at_ < 2)
            return fail("a number past the end");
        *out = static_cast<int16_t>(uint16_t(b_[at_] << 8 | b_[at_ + 1]));
        at_ += 2;
        return true;
    }
    bool text(std::string* out)
    {
        if (!ok_)
            return false;
        if (at_ >= size_)
            return fail("a text without its terminator");
        const void* nul = std::memchr(b_ + at_, 0, size_ - at_);
        if (!nul)
            return fail("a text without its terminator");
        const size_t n = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (b_ + at_));
        out->assign(reinterpret_cast<const char*>(b_ + at_), n);
        // Steps over the terminator too, so an empty text still takes one byte.
        at_ += n + 1;
        return true;
    }
    bool fail(const char* why)
    {
        // Later failures keep the first reason, which is the one the caller receives.
        if (ok_)
            why_ = why;
        ok_ = false;
        return false;
    }
    const char* why() const { return why_; }

private:
    const uint8_t* b_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
    const char* why_ = "";
};

bool read_control(layout_reader& r, win_set_layout_control* c)
{
    return r.read16(&c->kind) && r.text(&c->label) && r.read16(&c->left) && r.read16(&c->top) &&
           r.read16(&c->right) && r.read16(&c->bottom) && r.read16(&c->value1) && r.read16(&c->value2) &&
           r.text(&c->help);
}

}  // namespace

int16_t win_set_layout_parse(const uint8_t* bytes, int32_t size, win_set_layout* out, std::string* why)
{
    *out = win_set_layout{};
    layout_reader r(bytes, size);
    int16_t flags = 0;
    int16_t count = 0;
    // The range is tested only after all three reads succeed; a bad count records a reason, which
    // also keeps the loop below from starting.
    if (r.read16(&flags) && r.text(&out->help) && r.read16(&count) && (count < 0 || count > win_set_max_controls))
        r.fail("a control count outside 0 to 20");
    // The high-order byte of the flags is not read.
    out->fixed = (flags & 0xFF) != 0;
    for (int16_t k = 0; k < count && r.why()[0] == '\0'; ++k) {
        win_set_layout_control c;
        if (read_control(r, &c))
            out->controls.push_back(std::move(c));
    }
    if (r.why()[0] == '\0')
        return 0;
    if (why)
        *why = r.why();
    // A failed parse leaves no partial control list, though the flag and help already read stay in
    // place.
    out->controls.clear();
    return -1;
}
