// Alias records kept as the full path of the file they name.
#include "platform/toolbox/tb_alias.h"

#include <cstring>

namespace {

constexpr int32_t alias_header_size = 6;

}  // namespace

int16_t tb_new_alias(const tb_fsspec*, const tb_fsspec* target, tb_handle* alias)
{
    // *alias is null from here until the record is complete, so an error after this check leaves
    // the caller no half-built handle.
    if (!target || !alias)
        return tb_err_param;
    *alias = nullptr;
    if (target->name[0] == 0)
        return tb_err_bdnam;
    tb_fsspec check;
    // A target that does not exist stops here with its code, so a record is made just for a file
    // that is there.
    int16_t err = tb_make_fsspec(target->vref, target->parid, target->name, &check);
    if (err)
        return err;
    int32_t size = alias_header_size + 1 + target->name[0];
    tb_handle h = tb_new_handle_clear(size);
    if (!h)
        return tb_err_memfull;
    auto* bytes = reinterpret_cast<unsigned char*>(*h);
    // High byte first: with a 255-byte path the size is 262, or 0x0106, stored as 1 and 6.
    bytes[4] = static_cast<unsigned char>(size >> 8);
    bytes[5] = static_cast<unsigned char>(size);
    std::memcpy(bytes + alias_header_size, check.name, check.name[0] + 1u);
    *alias = h;
    return tb_no_err;
}

int16_t tb_resolve_alias(const tb_fsspec*, tb_handle alias, tb_fsspec* target)
{
    if (!alias || !*alias || !target)
        return tb_err_param;
    int32_t size = tb_get_handle_size(alias);
    const auto* bytes = reinterpret_cast<const unsigned char*>(*alias);
    // The smallest record has a header, a length byte and one character, 8 bytes; this must hold
    // before the length byte is read.
    if (size < alias_header_size + 2)
        return tb_err_param;
    int32_t stored = (bytes[4] << 8) | bytes[5];
    int32_t name_length = bytes[alias_header_size];
    // The block may be larger than the record but not smaller, and the record must cover its name:
    // a 10-byte name needs a stored size of at least 17.
    if (stored > size || stored < alias_header_size + 1 + name_length || name_length == 0)
        return tb_err_param;
    unsigned char name[256];
    std::memcpy(name, bytes + alias_header_size, static_cast<size_t>(name_length) + 1);
    return tb_make_fsspec(tb_default_vref, 0, name, target);
}
