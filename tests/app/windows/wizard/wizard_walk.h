// The wizard walked with the keyboard in the real program, one key at a time: each key waits
// for what it does to show in the program's trace before the next one is typed. A key the
// program has not taken yet would otherwise reach the control the keyboard was on before it
// (Tab moves the focus a loop turn after the key, so "Tab space" typed at once checks the
// choice Tab left), which a slow build shows as a wrong answer instead of a late one.
#pragma once

namespace wizard_walk {

// `wizard` opens the wizard from the Windows menu (a note the source's opening shows is
// answered) and waits for page 2; `step KEY LINE` types KEY and waits for a trace line matching
// LINE (grep -x) written after it, telling "LINE not reached after KEY" when none comes:
// "wizard page N" (the page shown, its keyboard on its first control), "wizard choices 0100"
// (each choice's state), "focus item N" (where Tab took the keyboard), "wizard closed";
// `moved KEY` is a Tab or an arrow between controls; `made` counts the generated settings;
// `save_as` takes the name the run proposes for a lone entry's output (in the destination);
// `settle` waits for the batch Finish started to end and answers a note it left.
constexpr const char* script =
    "export ZENTREL_WIN_TRACE=$PWD/trace.txt\n"
    "touch trace.txt; opened=0\n"
    "seen() { tail -n +$((mark + 1)) trace.txt | grep -qx \"$1\"; }\n"
    "step() { mark=$(wc -l < trace.txt); xdotool key \"$1\"; want=$2\n"
    "  until_true 'seen \"$want\"' || echo \"$want not reached after $1\"; }\n"
    "moved() { step \"$1\" 'focus item [0-9]*'; }\n"
    "wizard() { opened=$((opened + 1)); mark=$(wc -l < trace.txt); xdotool key alt+w\n"
    "  until_true '[ -n \"$(popup)\" ]'; xdotool key w\n"
    "  until_true '[ $(grep -c \"^command 40067\" trace.txt) -ge $opened ]' || echo 'Settings Wizard did not run'\n"
    "  sleep 1; [ -n \"$(popup)\" ] && xdotool key Return\n"
    "  until_true 'seen \"wizard page 2\"' || echo 'page 2 not reached'; }\n"
    "made() { ls \"$ZENTREL_HOME/Zentrel Settings/My Custom Settings\" 2>/dev/null | grep -c '^Wizard Setting'; }\n"
    "save_as() { until_true '[ -n \"$(popup)\" ]'; n=$(xdotool getwindowname \"$(popup)\")\n"
    "  [ \"$n\" = 'Save As' ] || echo \"no Save As but $n\"; xdotool key Return; until_true '[ -z \"$(popup)\" ]'; }\n"
    "settle() { until_true '[ \"$(call IsIdle)\" = \"(1,)\" ]' || echo 'the batch did not end'\n"
    "  w=$(popup); [ -n \"$w\" ] && { echo \"a note was shown: $(xdotool getwindowname $w)\"; xdotool key Return; }; }\n";

}  // namespace wizard_walk
