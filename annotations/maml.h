// The annotation list: owns its annotations and keeps them in time order (a new one goes after
// those with an equal time). It numbers display rows for the event list, where a hotspot's
// actions are listed as rows directly below it, and reads and writes the annotation markup.
#pragma once

#include "annotations/media_ano.h"

#include <cstdint>
#include <memory>
#include <vector>

class xml_tag;

class maml {
public:
    // A position in a list that visits only annotations of one kind code (or every kind when
    // the filter is negative). An iterator without a list is at the end.
    class iterator {
    public:
        iterator() = default;
        iterator(maml* list, int32_t kind);

        void rewind();
        void operator++(int);
        // Moves forward to the first annotation not earlier than t; starts again from the
        // front when t is earlier than the current annotation or the iterator is at the end.
        void seek_time(media_ano::rtn_time t);

        bool at_end() const;
        // Equal when both are at the end or neither is.
        bool operator==(const iterator& other) const { return at_end() == other.at_end(); }
        media_ano* operator*() const;

        int32_t kind = -1;
        maml* ptr = nullptr;
        uint32_t cur = 0;

    private:
        friend class maml;
        void skip_other_kinds();
    };

    maml();
    ~maml();
    maml(const maml&) = delete;
    maml& operator=(const maml&) = delete;

    uint32_t size() const { return static_cast<uint32_t>(list.size()); }
    media_ano* operator[](uint32_t index) const { return list[index].get(); }
    // The end position of this list.
    iterator end();

    // The list owns `a` from the call on, also when growing the list fails.
    void add(media_ano* a);
    // Inserts in time order; when `row` is given, stores the display row of the new annotation.
    void insert(media_ano* a, int32_t* row);
    void clear();
    // Counts the clearings of the list: a holder of pointers into it sees by a change that
    // they may no longer be its annotations.
    uint32_t generation() const { return cleared; }
    int32_t count_rows() const;
    media_ano* get_row(int32_t row) const;
    // Deletes the annotation at `pos`; returns the next position of the same kind filter.
    iterator erase(iterator pos);
    // Deletes every annotation for which `doomed` answers true, keeping the others' order, in
    // one walk.
    template <typename Pred>
    void erase_if(Pred doomed)
    {
        std::erase_if(list, [&](const std::unique_ptr<media_ano>& a) { return doomed(a.get()); });
    }
    // Puts `a` in the slot at `pos`, deletes the annotation that stood there, marks unsorted.
    void replace(iterator* pos, media_ano* a);
    void sort();
    // Appends a clone of every annotation of `other`, in its order; this list must be empty.
    void copy_from(const maml& other);

    // Hotspots nest their actions; reading or writing deeper than this many lists is refused
    // with an xml_exception, so a crafted document cannot exhaust the stack.
    static constexpr int32_t max_depth = 32;

    // Adds an annotation for every annotation element among the child elements of `parent`,
    // each read through the field parser its kind gives for `format`; fields the element lacks
    // keep the kind's defaults. Elements whose name is not an annotation element name (also
    // "unknown_maml_object", what local inserts are written as) are skipped silently. An
    // element that cannot be read (a refused time, memory) is left out, and so is a hotspot
    // whose actions nest beyond max_depth, with everything inside it; every other element is
    // still read and added. The outermost read then throws the first such exception, so the
    // caller reports it with the rest of the list in place.
    void read(xml_tag* parent, uint32_t format);
    // Appends one element per annotation, in time order (the list is sorted first when it
    // is flagged), named by kind; local inserts and unknown kinds as "unknown_maml_object".
    void write(xml_tag* parent, uint32_t format);

    bool needs_sort = false;

private:
    friend class iterator;
    std::vector<std::unique_ptr<media_ano>> list;
    uint32_t cleared = 0;
};
