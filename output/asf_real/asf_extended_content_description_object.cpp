/*
 * Keeps a list of name and value strings and writes each pair with its byte lengths and a type
 * code. In memory the strings have no terminator; sizes and writing add it, and Load strips it
 * again. Only string attributes survive a load, so writing a loaded object back leaves out those
 * of other types.
 */
#include "output/asf_real/asf_extended_content_description_object.h"

#include "output/asf_real/asf_wide_text.h"

#include <new>

namespace {

// Bytes of a string with its terminator.
uint32_t bytes_of(const std::u16string& s) { return 2 * uint32_t(s.size() + 1); }

constexpr uint16_t type_string = 0;

}  // namespace

asf_result CASFExtendedContentDescriptionObject::SetString(const std::u16string& name, const std::u16string& value)
{
    // The lengths are even and include the terminator, so the longest string accepted has 32,766
    // characters (65,534 bytes).
    if (name.empty() || bytes_of(name) > 0xFFFF || bytes_of(value) > 0xFFFF)
        return asf_e_invalidarg;
    try {
        for (auto& entry : strings_)
            if (entry.first == name) {
                entry.second = value;
                return asf_ok;
            }
        // Checked after the search, so a full list still lets an existing value be replaced.
        if (strings_.size() >= 0xFFFF)
            return asf_e_invalidarg;
        strings_.emplace_back(name, value);
    } catch (const std::bad_alloc&) {
        return asf_e_outofmemory;
    }
    return asf_ok;
}

uint32_t CASFExtendedContentDescriptionObject::GetSize() const
{
    uint32_t size = 24 + 2;
    // Name "A" with value "BC" takes 2 + 4 + 2 + 2 + 6 = 16 bytes.
    for (const auto& [name, value] : strings_)
        size += 2 + bytes_of(name) + 2 + 2 + bytes_of(value);
    return size;
}

asf_result CASFExtendedContentDescriptionObject::Persist(CASFBufferStream& s)
{
    asf_result r = persist_sized(s);
    if (r)
        return r;
    asf_out o{s};
    o.u16(uint16_t(strings_.size()));
    for (const auto& [name, value] : strings_) {
        o.u16(uint16_t(bytes_of(name)));
        if (!o.result)
            o.result = asf_write_chars(s, name, true);
        o.u16(type_string).u16(uint16_t(bytes_of(value)));
        if (!o.result)
            o.result = asf_write_chars(s, value, true);
    }
    return o.result;
}

asf_result CASFExtendedContentDescriptionObject::Load(CASFBufferStream& s)
{
    strings_.clear();
    asf_result r = CASFLonghandObject::Load(s);
    if (r)
        return r;
    uint16_t count = 0;
    if ((r = s.ReadWord(&count)))
        return r;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t name_bytes = 0, type = 0, value_bytes = 0;
        std::u16string name, value;
        if ((r = s.ReadWord(&name_bytes)) || (r = asf_read_chars(s, &name, name_bytes / 2)))
            return r;
        asf_in in{s};
        if (in.u16(&type).u16(&value_bytes).result)
            return in.result;
        if (type != type_string) {
            // Reading into a temporary moves the position to the next attribute and still checks
            // that the value fits.
            std::vector<uint8_t> skipped;
            if (in.bytes(&skipped, value_bytes).result)
                return in.result;
            continue;
        }
        if ((r = asf_read_chars(s, &value, value_bytes / 2)))
            return r;
        // A null left on would be counted as text, and a second one added, on the next write.
        while (!name.empty() && name.back() == 0)
            name.pop_back();
        while (!value.empty() && value.back() == 0)
            value.pop_back();
        try {
            // Pairs are appended as read, so a repeated name stays twice, and SetString then
            // changes only the first.
            strings_.emplace_back(std::move(name), std::move(value));
        } catch (const std::bad_alloc&) {
            return asf_e_outofmemory;
        }
    }
    return asf_ok;
}
