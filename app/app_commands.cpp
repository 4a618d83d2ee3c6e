#include "app/app_commands.h"

#include "app/app_startup.h"

// With a job running, the quit request saves the current setting, asks first when `confirm`
// is set, and stops the job, ending the program when the job has closed. That branch joins
// here with the encoding driver; until it exists no job can run, so the program is idle and
// the request quits at once.
void app_request_stop(bool)
{
    app_quit();
}
