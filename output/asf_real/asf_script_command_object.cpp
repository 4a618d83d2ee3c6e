/*
 * Builds, writes and reads a script command object: a table of distinct type names, then timed
 * commands that refer to it by index. SetCommandCount has to come first, since it creates the
 * slots that SetCommand fills; SetCommand adds type names to the table as they turn up. Persist
 * and Load handle all types before the commands, with each name's 16-bit length in front of its
 * characters. GetSize has to count that same layout.
 */
#include "output/asf_real/asf_script_command_object.h"

#include "output/asf_real/asf_wide_text.h"

#include <new>

void CASFScriptCommandObject::ClearCommands()
{
    types_.clear();
    commands_.clear();
}

asf_result CASFScriptCommandObject::SetCommandCount(uint16_t n)
{
    // Old commands go too, so resize creates every slot empty and no type_index is left pointing
    // into the emptied table.
    ClearCommands();
    try {
        commands_.resize(n);
    } catch (const std::bad_alloc&) {
        return asf_e_outofmemory;
    }
    return asf_ok;
}

asf_result CASFScriptCommandObject::SetCommand(uint16_t i, uint32_t time_ms, const char16_t* type_name,
                                               const char16_t* command_name)
{
    // After SetCommandCount(2), indexes 0 and 1 are accepted and 2 is refused.
    if (i >= commands_.size() || !type_name || !command_name)
        return asf_e_invalidarg;
    try {
        const std::u16string type = type_name;
        size_t index = 0;
        // Looks for an equal name, so types are shared: with "URL" in the table, another "URL"
        // command gets index 0 and a first "TEXT" is appended as index 1.
        while (index < types_.size() && types_[index] != type)
            ++index;
        if (index == types_.size()) {
            // The number of types is written in 16 bits, so the table stops at 65535 entries.
            if (types_.size() >= 0xFFFF)
                return asf_e_invalidarg;
            types_.push_back(type);
        }
        commands_[i].time = time_ms;
        commands_[i].type_index = uint16_t(index);
        commands_[i].name = command_name;
    } catch (const std::bad_alloc&) {
        return asf_e_outofmemory;
    }
    return asf_ok;
}

uint32_t CASFScriptCommandObject::GetSize() const
{
    // 24 bytes of object header, the 16-byte reserved GUID and two 16-bit counts make 44. One type
    // "URL" and one command named "abcd" add 2 + 6 and 8 + 8, for 68.
    uint32_t size = 44;
    for (const std::u16string& t : types_)
        size += 2 + 2 * uint32_t(t.size());
    for (const command& c : commands_)
        size += 8 + 2 * uint32_t(c.name.size());
    return size;
}

asf_result CASFScriptCommandObject::Persist(CASFBufferStream& s)
{
    asf_result r = persist_sized(s);
    if (r)
        return r;
    asf_out o{s};
    o.guid(reserved_).u16(uint16_t(commands_.size())).u16(uint16_t(types_.size()));
    for (const std::u16string& t : types_) {
        o.u16(uint16_t(t.size()));
        // The characters are written outside the chain, so an earlier error must stop them, and
        // their own result is put back into the chain.
        if (!o.result)
            o.result = asf_write_chars(s, t, false);
    }
    for (const command& c : commands_) {
        o.u32(c.time).u16(c.type_index).u16(uint16_t(c.name.size()));
        if (!o.result)
            o.result = asf_write_chars(s, c.name, false);
    }
    return o.result;
}

asf_result CASFScriptCommandObject::Load(CASFBufferStream& s)
{
    // Cleared before anything is read, so a failed load does not leave the previous object's
    // commands behind.
    ClearCommands();
    asf_result r = CASFLonghandObject::Load(s);
    if (r)
        return r;
    uint16_t command_count = 0, type_count = 0;
    asf_in in{s};
    if (in.guid(&reserved_).u16(&command_count).u16(&type_count).result)
        return in.result;
    // Every type takes at least 2 bytes and every command 8.
    if (type_count > s.remaining() / 2)
        return asf_e_buffer_too_small;
    try {
        types_.resize(type_count);
        for (std::u16string& t : types_) {
            uint16_t n = 0;
            if ((r = s.ReadWord(&n)) || (r = asf_read_chars(s, &t, n)))
                return r;
        }
        // Checked only now because the types have used up part of the buffer. With 160 bytes left,
        // at most 20 commands can follow, and a larger count is refused before any memory is taken
        // for it.
        if (command_count > s.remaining() / 8)
            return asf_e_buffer_too_small;
        commands_.resize(command_count);
        for (command& c : commands_) {
            uint16_t n = 0;
            if (in.u32(&c.time).u16(&c.type_index).u16(&n).result)
                return in.result;
            if ((r = asf_read_chars(s, &c.name, n)))
                return r;
        }
    } catch (const std::bad_alloc&) {
        return asf_e_outofmemory;
    }
    return asf_ok;
}
