/*
 * Provides the helpers that page 1's runs share: writing their log lines, the common end of every
 * run, and a refusal while DO_CALLIBRATE is set.
 */
#include "qmb229metr_runs.h"

#include "qmb229metr.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_state.h"

#include "logfmt/log_writers.h"
#include "uirt/uirt.h"

std::atomic<int> CalibratedSets{0};

void WriteRunLine(const LogLine &line)
{
    // A coloured line keeps its colours. An empty plain line starts a new empty row instead of
    // writing text.
    if (line.coloured)
        WRCOLORLINES(RUN_LOG_LIST, line.textColour, line.backColour, line.text);
    else if (line.text.empty())
        WRLINMES(RUN_LOG_LIST, LOG_NEW_ROW, "");
    else
        WRLINMES(RUN_LOG_LIST, 0, line.text);
}

void WriteRunLines(const std::vector<LogLine> &lines)
{
    for (const LogLine &line : lines)
        WriteRunLine(line);
}

void EndRun()
{
    // The run flag is cleared before the redraw and the re-enable, so RefusedDuringRun no longer
    // refuses from here on.
    DO_CALLIBRATE = 0;
    RFHAllMee();
    SetCtrlAttribute(panelHandle, PANEL_OPTIONS_BT, ATTR_DIMMED, 0);
}

bool RefusedDuringRun()
{
    if (!DO_CALLIBRATE)
        return false;
    MessagePopup("Внимание", "Идёт калибровка или поверка модуля: дождитесь её окончания или нажмите Stop.");
    return true;
}
