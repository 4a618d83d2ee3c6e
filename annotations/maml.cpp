#include "annotations/maml.h"

#include "annotations/chapter_ano.h"
#include "annotations/go_to_time_ano.h"
#include "annotations/hotspot_ano.h"
#include "annotations/in_point_ano.h"
#include "annotations/keyframe_ano.h"
#include "annotations/marker_ano.h"
#include "annotations/metadata_ano.h"
#include "annotations/open_url_ano.h"
#include "annotations/out_point_ano.h"
#include "annotations/pause_ano.h"
#include "annotations/play_ano.h"
#include "annotations/poster_frame_ano.h"
#include "annotations/replace_movie_ano.h"
#include "annotations/text_ano.h"
#include "base/kx_require.h"
#include "base/xml_exception.h"
#include "xml/xml_tag.h"
#include "xml/xom_parser.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

namespace {

bool less_by_time(const std::unique_ptr<media_ano>& a, const std::unique_ptr<media_ano>& b)
{
    return a->get_time() < b->get_time();
}

const hotspot_ano* as_hotspot(const media_ano* a)
{
    // By kind first: the list walks ask this of every annotation, and a failed cast is slow.
    return a && a->get_kind() == 2 ? static_cast<const hotspot_ano*>(a) : nullptr;
}

// Element names of the markup by kind code; kind 5 has none. Stored in documents: do not
// rename.
const char* const element_names[15] = {
    "chapter", "go_to_time", "hotspot", "in_point", "keyframe", nullptr, "open_url", "out_point",
    "pause", "play", "web_poster", "replace_movie", "display_text", "metadata", "marker",
};

const char* const unknown_element = "unknown_maml_object";

// A new annotation with its kind's defaults for an element name, or null for an unknown name.
media_ano* create_for_element(const kx_string& name)
{
    int32_t kind = -1;
    for (int32_t k = 0; k < 15; ++k) {
        if (element_names[k] && name == element_names[k])
            kind = k;
    }
    switch (kind) {
    case 0: return new chapter_ano;
    case 1: return new go_to_time_ano;
    case 2: return new hotspot_ano;
    case 3: return new in_point_ano;
    case 4: return new keyframe_ano;
    case 6: return new open_url_ano;
    case 7: return new out_point_ano;
    case 8: return new pause_ano;
    case 9: return new play_ano;
    case 10: return new poster_frame_ano;
    case 11: return new replace_movie_ano;
    case 12: return new text_ano;
    case 13: return new metadata_ano;
    case 14: return new marker_ano;
    default: return nullptr;
    }
}

const char* element_name(int32_t kind)
{
    if (kind < 0 || kind >= 15 || !element_names[kind])
        return unknown_element;
    return element_names[kind];
}

// Counts the lists being read or written inside one another (a hotspot's actions are read
// from inside the hotspot's own read).
class depth_guard {
public:
    explicit depth_guard(const char* where)
    {
        if (++depth > maml::max_depth) {
            --depth;
            KX_THROW(xml_exception, -36, "maml", "%s: hotspots nested deeper than %d levels", where,
                     static_cast<int>(maml::max_depth - 1));
        }
    }
    ~depth_guard() { --depth; }
    bool outermost() const { return depth == 1; }
    depth_guard(const depth_guard&) = delete;
    depth_guard& operator=(const depth_guard&) = delete;

private:
    static thread_local int32_t depth;
};

thread_local int32_t depth_guard::depth = 0;

// The first element refused by the reads of one outermost read, nested reads included.
thread_local std::exception_ptr first_refusal;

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
    if (!row) {
        // Without a row to count, the place is found by halving, so filling a list in time
        // order stays linear.
        const auto at = std::upper_bound(list.begin(), list.end(), owned->get_time(),
                                         [](const media_ano::rtn_time& t, const std::unique_ptr<media_ano>& e) {
                                             return t < e->get_time();
                                         });
        list.insert(at, std::move(owned));
        return;
    }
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
    ++cleared;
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
    // Usually in order already (sorted at each edit): a check is cheaper than a sort's buffer.
    if (!std::is_sorted(list.begin(), list.end(), less_by_time))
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

// Reads into a list of its own first and merges when every element has been tried, so the
// inserts cannot fail half-way. An element whose read throws is left out and the reading goes
// on; a nested read too deep throws from its guard and so refuses the hotspot holding it.
void maml::read(xml_tag* parent, uint32_t format)
{
    depth_guard guard("maml::read");
    if (guard.outermost())
        first_refusal = nullptr;
    maml incoming;
    for (int32_t i = 0; i < static_cast<int32_t>(parent->child_count()); ++i) {
        xml_tag* element = parent->get_child(i);
        try {
            // Names outside the table (the local inserts' "unknown_maml_object" among them)
            // are skipped: stored streams hold such elements and must still load.
            std::unique_ptr<media_ano> a(create_for_element(element->get_name()));
            if (!a)
                continue;
            // Whatever the field parser made of the element is kept; absent fields keep the
            // kind's creation defaults (an element without a time lands at time 0).
            std::unique_ptr<xom_parser> parser(a->get_parser(format));
            parser->read_object(element, static_cast<void*>(a.get()), kx_string());
            incoming.list.push_back(std::move(a));
        } catch (...) {
            if (!first_refusal)
                first_refusal = std::current_exception();
        }
    }
    std::stable_sort(incoming.list.begin(), incoming.list.end(), less_by_time);
    // One merge keeps a large document linear: the list's own annotations go before incoming
    // ones of an equal time, as single adds would place them. Room is made before anything
    // moves, so a failure leaves the list as it was.
    if (needs_sort)
        sort();
    std::vector<std::unique_ptr<media_ano>> merged;
    merged.reserve(list.size() + incoming.list.size());
    std::merge(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()),
               std::make_move_iterator(incoming.list.begin()), std::make_move_iterator(incoming.list.end()),
               std::back_inserter(merged), less_by_time);
    list.swap(merged);
    incoming.list.clear();
    if (guard.outermost() && first_refusal)
        std::rethrow_exception(std::exchange(first_refusal, nullptr));
}

void maml::write(xml_tag* parent, uint32_t format)
{
    depth_guard guard("maml::write");
    if (needs_sort)
        sort();
    for (const auto& a : list) {
        std::unique_ptr<xom_parser> parser(a->get_parser(format));
        xml_tag* element = parent->add_child(element_name(a->get_kind()));
        parser->write_object(element, static_cast<const void*>(a.get()), 0);
    }
}
