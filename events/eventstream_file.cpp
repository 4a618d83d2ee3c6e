/*
 * Moves annotation lists between memory and event-stream files. Reading loads the bytes, parses
 * them as XML into a list set aside, clones the result into the caller's list and then hands that
 * list's setting-like events to the batch item. Writing rescales the list, builds the complete
 * text in memory and only then creates the file. Exceptions from the XML and annotation code are
 * turned into result codes in the two file functions, while eventstream_parse lets the parser's
 * own exceptions through to its caller.
 */
#include "events/eventstream_file.h"

#include "annotations/maml.h"
#include "base/error_hook.h"
#include "base/xml_exception.h"
#include "base/kx_exception.h"
#include "events/eventstream.h"
#include "platform/toolbox/tb_files.h"
#include "xml/xml_tag.h"

#include <memory>
#include <new>
#include <vector>

namespace {

enum : int16_t {
    message_open_failed = 1505,
    message_read_failed = 1506,
    message_no_memory = 8001,
    message_write_failed = 8002,
    message_not_built = 8004,
    message_not_event_stream = 8006,
    message_element_left_out = 8007,
};
constexpr int16_t silent = -999;
constexpr tb_ostype file_type = tb_fourcc("TEXT");
constexpr tb_ostype file_creator = tb_fourcc("R*ch");

// Answers -999 instead of the code it was given, which tells the caller that the report has
// already been made.
int16_t report(int16_t code, int16_t message)
{
    error_report(code, message);
    return silent;
}

// Reads the document into `list` in place of its events, or beside them when `add`.
void read_document(const std::vector<char>& data, maml* list, bool add)
{
    // Read aside first, so a refused document leaves the list as it was.
    maml read;
    bool left_out = false;
    if (!eventstream_parse(data.data(), data.size(), &read, &left_out))
        throw xml_exception(-1, 0, "no EventStream element", "", 0);
    if (!add)
        list->clear();
    // Clones, because the originals belong to the local list, which ends with this function.
    for (uint32_t i = 0; i < read.size(); ++i)
        list->add(read[i]->clone());
    // Only a notice: the events that could be read are in the list by now and the read still
    // counts as a success.
    if (left_out)
        eventstream_report_left_out();
}

}  // namespace

bool eventstream_parse(const char* data, size_t size, maml* list, bool* left_out)
{
    *left_out = false;
    // Tested before the size is narrowed to int32_t for the parser.
    if (size > static_cast<size_t>(eventstream_max_file_size))
        throw xml_exception(-1, 0, "event stream too large", "", 0);
    xml_tag document("", nullptr);
    const char empty = 0;
    // A length of 0 would mean a NUL-terminated text; an empty file is an empty text.
    document.parse(size == 0 ? &empty : data, static_cast<int32_t>(size));
    xml_tag* stream = document.find_child("EventStream");
    if (!stream)
        return false;
    // Only kx_exception is absorbed, and the answer is still true; running out of memory passes on
    // to the caller.
    try {
        list->read(stream, maml_format);
    } catch (const kx_exception&) {
        // The reader has kept every element but the refused ones.
        *left_out = true;
    }
    return true;
}

void eventstream_report_left_out()
{
    error_report(-1, message_element_left_out);
}

int16_t eventstream_file_contents(const fsspec* file, std::vector<char>& data, int16_t no_memory_message,
                                  int16_t* closed)
{
    int16_t ref = 0;
    if (int16_t error = tb_open_df(file, tb_perm_read, &ref))
        return report(error, message_open_failed);
    int32_t size = 0;
    int16_t error = fsspec_get_file_size(file, ref, &size);
    // From here on a failure only sets `error`, so that every path after the open reaches the one
    // close below.
    if (error == 0 && (size < 0 || size > eventstream_max_file_size))
        error = report(-1, no_memory_message);
    if (error == 0) {
        try {
            data.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            error = report(-1, no_memory_message);
        }
    }
    if (error == 0) {
        int32_t count = size;
        const int16_t read_error = size ? tb_fs_read(ref, &count, data.data()) : 0;
        // A read that ends early without an error of its own counts as -39: 60 bytes delivered of
        // 100 is a failure.
        if (read_error != 0 || count != size)
            error = report(read_error ? read_error : -39, message_read_failed);
    }
    const int16_t close_result = tb_fs_close(ref);
    if (closed)
        *closed = close_result;
    return error;
}

int16_t eventstream_read_file(const fsspec* file, maml* list, bool add)
{
    if (!list)
        return -1;
    std::vector<char> data;
    int16_t closed = 0;
    if (int16_t error = eventstream_file_contents(file, data, message_no_memory, &closed))
        return error;
    try {
        read_document(data, list, add);
    } catch (const kx_exception&) {
        return report(-1, message_not_event_stream);
    } catch (const std::bad_alloc&) {
        return report(-1, message_not_event_stream);
    }
    // Works on the whole list, so with `add` the events that were there before are rescaled and
    // moved out too.
    eventstream_extract_item_settings(list);
    return closed;
}

int16_t eventstream_write_file(const fsspec* file, maml* list)
{
    if (!list)
        return -1;
    // Comes before anything that can fail, so the caller's list is left in milliseconds even when
    // no file is written.
    eventstream_rescale(1000, list);
    kx_string text;
    // The text is finished before the file is created, so a list that cannot be built leaves no
    // file behind.
    try {
        xml_tag document("", nullptr);
        document.set_attribute("version", "1.0");
        list->write(document.add_child("EventStream"), maml_format);
        document.to_text(text);
    } catch (const kx_exception&) {
        return report(-1, message_not_built);
    } catch (const std::bad_alloc&) {
        return report(-1, message_no_memory);
    }
    int16_t error = tb_create(file, file_creator, file_type);
    if (error != 0)
        return report(error, message_write_failed);
    int16_t ref = 0;
    error = tb_open_df(file, tb_perm_rdwr, &ref);
    if (error != 0)
        return report(error, message_write_failed);
    int32_t count = static_cast<int32_t>(text.length());
    error = tb_fs_write(ref, &count, text.c_str());
    if (error != 0) {
        tb_fs_close(ref);
        return report(error, message_write_failed);
    }
    return tb_fs_close(ref);
}
