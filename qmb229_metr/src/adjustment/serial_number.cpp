#include "serial_number.h"

#include "qmb229metr_callbacks.h"
#include "qmb229metr_coeffs.h"
#include "qmb229metr_connection_lost.h"
#include "qmb229metr_ids.h"
#include "qmb229metr_run_guard.h"
#include "qmb229metr_state.h"

#include "qmb229metrology/serial_text.h"
#include "uirt/uirt.h"

#include <QMB229API.h>

#include <string>

namespace {

constexpr uint16_t SERVICE_ACCESS_CODE = 41726;
constexpr double SHOW_WAIT_S = 0.5;

void ShowModuleSerial() { SetCtrlVal(panelHandle, PANEL_QMB_229_SN, ModuleSerialText()); }

// Why the module cannot be written now; "" when it can.
std::string ModuleRefusal() {
    if (!QMB_229_ONLINE) return "Модуль QMB-229 не подключён!";
    if (const char *holder = DevicesHolder(false)) return HeldText(holder);
    // Not a holder of the others: a run stops it, a write cannot.
    if (QMB_229_DOGENERATE || QMB_229_GENERATE)
        return "Модуль занят сбором данных страницы «Мультиметр»: перейдите на другую страницу.";
    return "";
}

// Why the typed serial cannot be written now, asked before the operator confirms anything and
// again after; "" when it can.
std::string SerialRefusal(const std::string &text) {
    const std::string busy = ModuleRefusal();
    if (!busy.empty()) return busy;
    if (text.empty()) return "Введите серийный номер модуля.";
    // Written as typed or not at all: a serial cut to fit would name another module.
    if (text.size() >= SERIAL_TEXT_BYTES)
        return "Серийный номер не помещается в поле модуля: не более 15 байт (цифра или "
               "латинская буква занимает 1 байт, русская буква - 2 байта).";
    return "";
}

// False (the operator told why, the field showing the module's serial) when it is refused.
bool Accepted(const std::string &text) {
    const std::string refusal = SerialRefusal(text);
    if (refusal.empty()) return true;
    MessagePopup("ВНИМАНИЕ!!!", refusal.c_str());
    ShowModuleSerial();
    return false;
}

}  // namespace

QMB229_CTRL_CALLBACK(WRITE_SERIAL_NAMBER) {
    (void)callbackData, (void)eventData2;
    if (event != EVENT_KEYPRESS || eventData1 != VAL_ENTER_VKEY || CloseBegun()) return 0;
    std::string text;
    GetCtrlVal(panel, control, &text);
    if (!Accepted(text)) return 0;
    if (GenericMessagePopup("Запись в ППЗУ модуля QMB-229!!!",
                            "Переписать серийный номер в служебном ППЗУ модуля?", "OK",
                            "NO") != VAL_GENERIC_POPUP_BTN1) {
        ShowModuleSerial();
        return 0;
    }
    // The question is modal: a test, a reconnect or the multimeter page may have taken the
    // module while it was open.
    if (!Accepted(text)) return 0;
    SerialWriting = 1;
    SetCtrlAttribute(panel, control, ATTR_DIMMED, 1);
    char serial[SERIAL_TEXT_BYTES];
    CutSerialText(text, serial);
    SetCtrlVal(panel, control, "?????????");
    Delay(SHOW_WAIT_S);
    const int rc = QMB229_WriteSerialNumber(&QMB229, serial, SERVICE_ACCESS_CODE);
    ShowModuleSerial();
    if (rc != 0) {
        // As every failure: a lost link is named, and shows offline before the popup.
        const std::string failure =
            FailureText(rc, "Не могу выполнить функцию QMB229_WriteSerialNumber()!");
        MessagePopup("ОШИБКА QMB143API.DLL!!!", failure.c_str());
    }
    SetCtrlAttribute(panel, control, ATTR_DIMMED, 0);
    SerialWriting = 0;
    return 0;
}
