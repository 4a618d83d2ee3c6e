/*
 * Serves annotations in groups of equal time from a list fetched through the source's reader. init
 * fills the list and sets the cursor, get_next_annotations moves it past the group it returns, and
 * uninit or unanalyze drops both.
 */
#include "sources/bridges/qt_ipc_ano_track.h"

#include "base/kx_exception.h"
#include "framework/kx_source.h"
#include "sources/bridges/qt_src_rdr.h"

qt_ipc_ano_track::qt_ipc_ano_track(kx_source* source, int32_t track) : track_index(track)
{
    reader = source ? dynamic_cast<qt_src_rdr*>(source->get_reader()) : nullptr;
    if (!reader)
        throw kx_exception(-50, -1, "qt_ipc_ano_track: the source has no export reader", "qt_ipc_ano_track", __LINE__);
    set_owner(source);
}

qt_ipc_ano_track::~qt_ipc_ano_track()
{
    unanalyze();
}

void qt_ipc_ano_track::analyze()
{
    unanalyze();
    kx_source* source = get_owner();
    time_scale = source ? source->get_timescale() : 600;
    duration = source ? source->get_duration() : 0;
    analyzed = true;
}

void qt_ipc_ano_track::init()
{
    if (!analyzed)
        analyze();
    reader->get_annotations(track_index, annotations);
    cursor = maml::iterator(&annotations, -1);
}

void qt_ipc_ano_track::uninit()
{
    unanalyze();
    // unanalyze clears the flag but leaves time_scale and duration, so setting it again lets the
    // next init fetch the list without analysing anew.
    analyzed = true;
}

void qt_ipc_ano_track::unanalyze()
{
    // The cursor refers to the list, so it goes first.
    cursor = maml::iterator();
    annotations.clear();
    analyzed = false;
}

bool qt_ipc_ano_track::get_next_annotations(const media_ano::rtn_time& from, media_ano::rtn_time& at,
                                            std::vector<media_ano*>& out)
{
    out.clear();
    if (!cursor.ptr)
        return false;
    cursor.seek_time(from);
    if (cursor.at_end())
        return false;
    at = (*cursor)->get_time();
    // With times 10, 10 and 20, a query from 5 returns the first two and leaves the cursor on 20.
    while (!cursor.at_end() && (*cursor)->get_time() == at) {
        out.push_back(*cursor);
        cursor++;
    }
    return true;
}
