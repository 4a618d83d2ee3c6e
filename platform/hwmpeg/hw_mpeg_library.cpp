/*
 * Keeps one dlopen handle and the function pointer looked up in it. After one load attempt further
 * loads do nothing until release closes the handle and clears the mark. A missing symbol leaves a
 * null entry, which call checks.
 */
#include "platform/hwmpeg/hw_mpeg_library.h"

#include <dlfcn.h>

hw_mpeg_library::~hw_mpeg_library()
{
    release();
}

int16_t hw_mpeg_library::load(const std::string& path, const char* entry_name)
{
    if (attempted_)
        return 0;
    attempted_ = true;
    if (path.empty() || path[0] != '/')
        return -1;
    module_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_)
        return -1;
    entry_ = reinterpret_cast<dispatcher>(::dlsym(module_, entry_name));
    return 0;
}

void hw_mpeg_library::release()
{
    if (module_)
        ::dlclose(module_);
    module_ = nullptr;
    entry_ = nullptr;
    attempted_ = false;
}

int32_t hw_mpeg_library::call(uint32_t command, uint32_t selector, void* parameter)
{
    return entry_ ? entry_(command, selector, parameter) : 0;
}
