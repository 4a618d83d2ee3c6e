// The AIFF back end in the engine: it registers the AIFF output (format 201), whose sound the
// QuickTime sound compression converts.
#pragma once

void aiff_backend_install();
