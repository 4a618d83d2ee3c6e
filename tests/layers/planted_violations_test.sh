#!/usr/bin/env bash
# The layer check passes on the tree and fails, naming file and line, on each planted violation
# in a temporary copy of the layer list and the source folders.
set -euo pipefail
root=$1
check="$root/scripts/check_layers"
"$check" "$root" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One copy of the layer list and the source folders; each violation is planted in a file of
# its own, checked, and removed again before the next.
mkdir -p "$work/tree"
cp "$root/layers.txt" "$work/tree/"
while read -r folder; do
  [ -d "$root/$folder" ] || continue
  mkdir -p "$work/tree/$folder" && cp -r "$root/$folder/." "$work/tree/$folder/"
done < <(sed -e 's/#.*//' -e '/^ *view /d' "$root/layers.txt" | tr ' ' '\n' | grep -v -e '^$' -e '^allow$' -e '^->$')

plant() {  # plant <file> <line> <expected text of the report>
  [ ! -e "$work/tree/$1" ] || { echo "planted file $1 exists in the tree"; exit 1; }
  mkdir -p "$(dirname "$work/tree/$1")"
  printf '%s\n' "$2" > "$work/tree/$1"
  if out=$("$check" "$work/tree"); then
    echo "not caught: $2 in $1"; exit 1
  fi
  grep -qF "$3" <<<"$out" || { echo "report lacks '$3':"; echo "$out"; exit 1; }
  # Only the planted line is reported: the copy is clean again for the next one.
  [ "$(grep -cE '^[^ ]+:[0-9]+: ' <<<"$out")" = 1 ] || { echo "more than the planted fault reported:"; echo "$out"; exit 1; }
  rm "$work/tree/$1"
}

plant base/planted.h '#include "engine/qt_input.h"' 'base/planted.h:1: base includes "engine/qt_input.h" of the higher layer engine'
plant xml/planted.cpp '#include "framework/kx_util.h"' 'xml/planted.cpp:1: xml includes "framework/kx_util.h" of framework on the same layer'
plant engine/planted.cpp '#include <QString>' 'engine/planted.cpp:1: <QString> may only be included under platform/'
plant framework/planted.cpp '#include <libavcodec/avcodec.h>' 'framework/planted.cpp:1: <libavcodec/avcodec.h>'
plant settings/planted.cpp '#include <curl/curl.h>' 'settings/planted.cpp:1: <curl/curl.h>'
plant app/start/exe/planted.cpp '#include "nowhere/thing.h"' 'app/start/exe/planted.cpp:1: "nowhere/thing.h" is in no folder of layers.txt'
plant app/services/planted.cpp '#include "app/shell/app_frame.h"' 'app/services/planted.cpp:1: app/services includes "app/shell/app_frame.h" of the higher layer app/shell'
plant app/cmdline/planted.h '#include "app/windows/settings/win_set.h"' 'app/cmdline/planted.h:1: app/cmdline includes "app/windows/settings/win_set.h" of app/windows on the same layer'
plant platform/toolbox/planted.cpp '#include "platform/win/w32.h"' 'platform/toolbox/planted.cpp:1: platform/toolbox includes'
# A window's view reads the engine, the batch, the settings and the media paths through its
# model: each of those folders is refused to a view, by name and line, and a model of the same
# family may include them.
view=app/windows/output/planted_view.cpp
for kept in engine/media_out.h engine/quicktime/qt_vcodec.h batch/batch_queue.h settings/settings_record.h \
            video/video_path.h audio/audio_env.h sources/bridges/bridge_env.h mpeg/mpeg_env.h; do
  plant "$view" "#include \"$kept\"" "$view:1: view includes \"$kept\" of ${kept%%/*}"
done
plant app/windows/output/planted_view.h $'#include "app/windows/output/win_out.h"\n#include "platform/win/win.h"\n#include "batch/batch_run.h"' \
  'app/windows/output/planted_view.h:3: view includes "batch/batch_run.h" of batch'
printf '#include "engine/media_out.h"\n' > "$work/tree/app/windows/output/planted_model.cpp"
"$check" "$work/tree" >/dev/null || { echo "a window's model was refused the engine"; exit 1; }
rm "$work/tree/app/windows/output/planted_model.cpp"
echo "planted violations caught"
