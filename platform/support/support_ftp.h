// The support library's FTP client (WINFTP_...) on libcurl: one upload at a time, started at
// once and looked at by idle steps that never wait, so the caller's loop keeps turning while
// the file goes out. libcurl's FTP code waits for the server's replies inside its calls (even
// on its multi interface), so the transfer runs on a thread of its own; a cut shuts its
// connection down, which ends any such wait at once.
//
// An upload is sent passive and binary under a temporary remote name and renamed to the local
// file's name once the server holds all of it; the remote folder is never created. User name
// and password go to libcurl as options, never into a URL, and nothing of a transfer is
// logged. A transfer that moves nothing for the stall limit (60 s) ends as failed.
#pragma once

#include <cstdint>

// Outcomes of an upload (what an item's upload state holds); anything else is a failure
// without a text of its own.
enum : int16_t {
    winftp_ok = 0,
    winftp_unreachable = -1,        // server not found or unreachable
    winftp_login_refused = -2,
    winftp_folder_refused = -3,     // remote folder missing or not writable
    winftp_connection_lost = -4,    // also an upload cut short by the program's exit
    winftp_server_stalled = -5,     // the server stopped answering
    winftp_local_unreadable = -6,
    winftp_site_unreadable = -7,    // the site record could not be read (the caller's code)
    winftp_name_refused = -8,       // a CR or LF in the file name, the folder or the login
    winftp_busy = -9,               // an upload is already running
    winftp_failed = -10,            // any other failure of the transfer
};

// The number of the text that explains an outcome (texts 7100-7107 of the batch's resources):
// a lost connection and a server that stopped answering share one; anything without a text of
// its own gets the general one.
constexpr int16_t winftp_message_id(int16_t code)
{
    switch (code) {
    case winftp_ok: return 7100;
    case winftp_unreachable: return 7101;
    case winftp_login_refused: return 7102;
    case winftp_folder_refused: return 7103;
    case winftp_connection_lost:
    case winftp_server_stalled: return 7104;
    case winftp_local_unreadable: return 7105;
    case winftp_site_unreadable: return 7106;
    default: return 7107;
    }
}

// Prepares the client; 0, or -1 when libcurl cannot start.
int16_t WINFTP_Init();
// Starts uploading the local file into the remote folder of the server ("host", "host:port" or
// "[v6 address]:port"). 0 when started; a local file that cannot be read, a name with CR or
// LF, a server that is no host name or a running upload answer their code at once, with
// nothing sent.
int16_t WINFTP_UploadStart(const char* server, const char* user, const char* password, const char* folder,
                           const char* local_path);
// Looks at the running upload without waiting: 1 once it has ended (or when none runs), else 0.
int16_t WINFTP_UploadIdle();
// Ends the upload and releases what it used; an upload still running is cut off.
void WINFTP_UploadFinish();
// The outcome of the upload last ended or finished: 0 when the server holds the whole file
// under its name, else one of the codes above.
int16_t WINFTP_UploadResult();

// The stall limit in seconds (at least 1); tests shorten it.
void support_ftp_set_stall_limit(int32_t seconds);
