// Hands the framework what it takes from the video filters: the resampler of poster frames.
#pragma once

void filters_install();
