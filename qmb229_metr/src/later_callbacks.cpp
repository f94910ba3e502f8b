// Callbacks of the adjustment page (the module tests and the serial-number entry), which this
// station does not have yet: the controls accept the event and nothing happens. The page is
// shown only in the adjustment mode.
#include "qmb229metr_callbacks.h"

#define QMB229_NO_WORK_YET(name)                                                                  \
    QMB229_CTRL_CALLBACK(name)                                                                    \
    {                                                                                             \
        (void)panel, (void)control, (void)event, (void)callbackData, (void)eventData1,            \
            (void)eventData2;                                                                     \
        return 0;                                                                                 \
    }

QMB229_NO_WORK_YET(WRITE_SERIAL_NAMBER)
QMB229_NO_WORK_YET(START_TEST)
