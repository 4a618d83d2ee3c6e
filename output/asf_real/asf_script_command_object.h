// Timed commands a player carries out during playback. Type names are kept once in a table
// and each command refers to its type by index; names are written without a terminator.
#pragma once

#include "output/asf_real/asf_longhand_object.h"

#include <string>
#include <vector>

class CASFScriptCommandObject : public CASFLonghandObject {
public:
    struct command {
        uint32_t time = 0;
        uint16_t type_index = 0;
        std::u16string name;
    };

    CASFScriptCommandObject() : CASFLonghandObject('t', asf_id::script_command) {}
    asf_result Persist(CASFBufferStream& s) override;
    asf_result Load(CASFBufferStream& s) override;
    uint32_t GetSize() const override;
    CASFLonghandObject* Clone() const override { return asf_copy_of(*this); }

    asf_result SetReserved(const asf_guid& g)
    {
        reserved_ = g;
        return asf_ok;
    }
    // Drops every command and type, then makes n empty commands.
    asf_result SetCommandCount(uint16_t n);
    asf_result SetCommand(uint16_t i, uint32_t time_ms, const char16_t* type_name, const char16_t* command_name);
    void ClearCommands();

    const std::vector<std::u16string>& types() const { return types_; }
    const std::vector<command>& commands() const { return commands_; }

private:
    asf_guid reserved_{};
    std::vector<std::u16string> types_;
    std::vector<command> commands_;
};
