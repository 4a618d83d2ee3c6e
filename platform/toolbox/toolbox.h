// The toolbox layer: Macintosh-style services the system code reaches on Linux.
//
// Services that exist:
//   tb_memory.h     movable blocks (handles) and fixed blocks, block move, last memory error
//   tb_files.h      file specifications, the file manager on POSIX, catalogue information,
//                   type and creator, following shortcuts (symbolic links)
//   tb_alias.h      alias records of files (a handle holding the full path)
//   tb_resources.h  resource files in the classic layout, stored in "<file>.#res"
//   tb_text.h       length-prefixed texts, number to text, comparisons
//   tb_time.h       tick count
#pragma once

#include "platform/toolbox/tb_alias.h"
#include "platform/toolbox/tb_files.h"
#include "platform/toolbox/tb_memory.h"
#include "platform/toolbox/tb_resources.h"
#include "platform/toolbox/tb_text.h"
#include "platform/toolbox/tb_time.h"
#include "platform/toolbox/tb_types.h"
