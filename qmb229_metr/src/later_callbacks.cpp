// Callbacks whose work belongs to the device, calibration, coefficient and adjustment-test
// modules. Until those modules are linked in, the controls accept the event and nothing
// happens (the controls that would start such work stay dimmed while no module is open).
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
