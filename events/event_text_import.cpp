#include "events/event_text_import.h"

#include "annotations/maml.h"
#include "events/event_table.h"
#include "events/event_table_loader.h"
#include "events/eventstream.h"
#include "events/eventstream_file.h"

int16_t event_text_import_file(const fsspec* file)
{
    const int16_t result = eventstream_read_file(file, &g_event_stream, false);
    if (result != 0) {
        // The failure is reported already; the table keeps no events of another source.
        const maml none;
        event_table_load_list(&g_event_table, none, false);
        return result;
    }
    eventstream_load_table(file, &g_event_table, false);
    return result;
}
