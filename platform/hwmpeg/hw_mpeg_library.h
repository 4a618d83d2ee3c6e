// The optional hardware MPEG encoder's library, loaded at run time from one absolute path (a
// bare name or a relative path is never searched for), with its single dispatcher entry.
// Services: load, release, call (command, selector, parameter), is_loaded.
#pragma once

#include <cstdint>
#include <string>

class hw_mpeg_library {
public:
    using dispatcher = int32_t (*)(uint32_t command, uint32_t selector, void* parameter);

    ~hw_mpeg_library();
    // 0 when loaded (with or without the entry), -1 when the path is empty, not absolute or
    // cannot be loaded. Counts as attempted either way.
    int16_t load(const std::string& path, const char* entry_name);
    void release();
    // The dispatcher's status; 0 without calling when there is no entry.
    int32_t call(uint32_t command, uint32_t selector, void* parameter);
    bool is_loaded() const { return module_ != nullptr; }
    bool has_entry() const { return entry_ != nullptr; }
    bool load_attempted() const { return attempted_; }

private:
    bool attempted_ = false;
    void* module_ = nullptr;
    dispatcher entry_ = nullptr;
};
