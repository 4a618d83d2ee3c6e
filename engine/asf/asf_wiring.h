// The "asf" output's services, filled from the engine, and the end of an "asf" job: the
// intermediate AVI files and compressed sound become one ASF file and its reference files.
#pragma once

#include <cstdint>

// Registers the "asf" output (format 8) once the AVI output is registered, and gives the ASF
// writer the job's files and texts.
void asf_backend_install();

// Whether the job runs as AVI for an "asf" setting.
bool asf_job_pending();
// Transcodes after the AVI outputs were finished (avi_result their result), then removes the
// intermediate files whatever the outcome; the result to return from the media layer.
int16_t asf_job_finish(int16_t avi_result);
