/*
 * Turns a member of an annotation into a map entry that pairs its byte distance from the owner
 * with a converter for its type. The public overloads fix which member types are allowed and share
 * one template.
 */
#include "annotations/maml_field.h"

#include "xml/xom_conv_generic.h"

namespace {

int32_t distance(const media_ano* owner, const void* member)
{
    return static_cast<int32_t>(static_cast<const char*>(member) - reinterpret_cast<const char*>(owner));
}

template <class T>
void add(xom_field_map& map, const char* key, const media_ano* owner, const T* member)
{
    int32_t offset = distance(owner, member);
    std::unique_ptr<xom_conv> conv(xom_conv_generic<T>::create(offset));
    // The map keeps a bare pointer, so the unique_ptr lets go only after the entry is stored; a
    // throw before that still deletes the converter.
    map[kx_string(key)] = xom_field(offset, conv.get());
    conv.release();
}

}  // namespace

void maml_field_add(xom_field_map& map, const char* key, const media_ano* owner, const kx_string* member)
{
    add(map, key, owner, member);
}

void maml_field_add(xom_field_map& map, const char* key, const media_ano* owner, const media_ano::rtn_time* member)
{
    add(map, key, owner, member);
}

void maml_field_add(xom_field_map& map, const char* key, const media_ano* owner, const int16_t* member)
{
    add(map, key, owner, member);
}

void maml_field_discard(xom_field_map& map)
{
    for (auto& entry : map)
        delete entry.second.target.conv;
    map.clear();
}
