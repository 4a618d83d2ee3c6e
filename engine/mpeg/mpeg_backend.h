// The MPEG back end in the engine: it registers MPEG-1 (format 51) and MPEG-2 (format 52),
// gives the MPEG output what it asks of the engine, and finishes the job's files.
#pragma once

void mpeg_backend_install();
