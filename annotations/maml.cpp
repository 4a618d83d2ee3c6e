#include "annotations/maml.h"

#include "annotations/hotspot_ano.h"
#include "app/base/kx_require.h"

#include <algorithm>

namespace {

bool less_by_time(const std::unique_ptr<media_ano>& a, const std::unique_ptr<media_ano>& b)
{
    return a->get_time() < b->get_time();
}

const hotspot_ano* as_hotspot(const media_ano* a)
{
    return dynamic_cast<const hotspot_ano*>(a);
}

}  // namespace

maml::iterator::iterator(maml* list, int32_t kind) : kind(kind), ptr(list)
{
    rewind();
}

void maml::iterator::skip_other_kinds()
{
    if (kind < 0)
        return;
    while (!at_end() && ptr->list[cur]->get_kind() != kind)
        ++cur;
}

void maml::iterator::rewind()
{
    if (!ptr)
        return;
    cur = 0;
    skip_other_kinds();
}

void maml::iterator::operator++(int)
{
    if (!ptr || at_end())
        return;
    ++cur;
    skip_other_kinds();
}

void maml::iterator::seek_time(media_ano::rtn_time t)
{
    if (!ptr)
        return;
    if (ptr->needs_sort)
        ptr->sort();
    if (at_end() || t < ptr->list[cur]->get_time())
        rewind();
    while (!at_end() && ptr->list[cur]->get_time() < t)
        (*this)++;
}

bool maml::iterator::at_end() const
{
    return !ptr || cur >= ptr->list.size();
}

media_ano* maml::iterator::operator*() const
{
    return ptr && !at_end() ? ptr->list[cur].get() : nullptr;
}

maml::maml() = default;

maml::~maml()
{
    clear();
}

maml::iterator maml::end()
{
    iterator it;
    it.ptr = this;
    it.cur = size();
    return it;
}

void maml::add(media_ano* a)
{
    insert(a, nullptr);
}

// Walks from the front; the row counts the top-level annotations before the new one plus the
// actions of earlier hotspots whose actions are shown (display flag 1).
void maml::insert(media_ano* a, int32_t* row)
{
    std::unique_ptr<media_ano> owned(a);
    if (needs_sort)
        sort();
    int32_t running = 0;
    size_t at = 0;
    for (; at < list.size(); ++at) {
        const media_ano* e = list[at].get();
        if (owned->get_time() < e->get_time())
            break;
        if (row && e->get_flag() == 1) {
            const hotspot_ano* hspot = as_hotspot(e);
            KX_REQUIRE(hspot, "maml");
            running += static_cast<int32_t>(hspot->get_children().size());
        }
        ++running;
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(owned));
    if (row)
        *row = running;
}

void maml::clear()
{
    for (auto& a : list)
        a.reset();
    list.clear();
}

int32_t maml::count_rows() const
{
    int32_t rows = 0;
    for (const auto& a : list) {
        ++rows;
        if (const hotspot_ano* hspot = as_hotspot(a.get()))
            rows += static_cast<int32_t>(hspot->get_children().size());
    }
    return rows;
}

media_ano* maml::get_row(int32_t row) const
{
    int32_t n = 0;
    for (const auto& a : list) {
        if (n++ == row)
            return a.get();
        if (const hotspot_ano* hspot = as_hotspot(a.get())) {
            const maml& children = hspot->get_children();
            for (uint32_t i = 0; i < children.size(); ++i) {
                if (n++ == row)
                    return children[i];
            }
        }
    }
    return nullptr;
}

maml::iterator maml::erase(iterator pos)
{
    iterator result;
    result.kind = pos.kind;
    result.ptr = this;
    KX_REQUIRE(pos.ptr == this, "maml");
    list.erase(list.begin() + pos.cur);
    result.cur = pos.cur;
    result.skip_other_kinds();
    return result;
}

void maml::replace(iterator* pos, media_ano* a)
{
    std::unique_ptr<media_ano> owned(a);
    KX_REQUIRE((*pos).ptr == this, "maml");
    list[pos->cur] = std::move(owned);
    needs_sort = true;
}

// A stable sort keeps annotations with equal times in the order they had.
void maml::sort()
{
    std::stable_sort(list.begin(), list.end(), less_by_time);
    needs_sort = false;
}

void maml::copy_from(const maml& other)
{
    KX_REQUIRE(list.size() == 0, "maml");
    list.reserve(other.list.size());
    for (const auto& a : other.list)
        list.emplace_back(a->clone());
}
