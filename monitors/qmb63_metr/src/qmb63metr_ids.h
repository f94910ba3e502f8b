// Panels and control ids of QMB63_metr (one enum per panel or tab page).
#pragma once

constexpr const char* QMB63_UIR = "qmb63metr.uir";
constexpr const char* QMB63_PREF_UIR = "qmb63PREF.uir";

enum { PANEL = 1, WAITT = 2 };  // of qmb63metr.uir
enum { PANELPREF = 1 };         // of qmb63PREF.uir

// Main panel.
enum {
    PANEL_QMB_LED = 2,
    PANEL_QMB63_LED = 3,
    PANEL_QMB_63_SN = 4,
    PANEL_OPTIONS_BT = 5,
    PANEL_TAB = 6,
    PANEL_QMB63_SLOT = 7,
    PANEL_RESET_SW = 8,
};
constexpr int MEASUREMENT_PAGE = 0;  // TABPANEL_4 "MULTIMETR"

// Measurement page: the pin table, the selector and, per position, the ids of the position
// table (filled at start-up into the record's control-id table).
enum { TABPANEL_4_TABLE = 68, TABPANEL_4_SELECTOR = 69 };
struct PositionIds {
    int enSlot, ch1V, ch2V, ch1Tm1, ch2Tm1, mMess, serial;
};
constexpr PositionIds POSITION_IDS[8] = {
    {61, 40, 39, 65, 66, 60, 70}, {59, 34, 33, 43, 44, 58, 67}, {57, 28, 27, 37, 38, 56, 64},
    {55, 22, 21, 31, 32, 54, 42}, {53, 16, 15, 25, 26, 52, 36}, {51, 11, 10, 19, 20, 50, 30},
    {49, 6, 5, 13, 14, 48, 24},   {47, 3, 2, 8, 9, 46, 18},
};

// Preferences panel and its pages.
enum {
    PANELPREF_TABP = 2,
    PANELPREF_OK_BUTTON = 3,
    PANELPREF_CANCEL_BUTTON = 4,
    PANELPREF_NOTE = 5
};
constexpr int GENERAL_PAGE = 0;
constexpr int FORMAT_PAGE = 1;
enum { GENERAL_RES_AFT_REB = 5, GENERAL_SAVE_AFTER_CLOSE = 6, GENERAL_FRQ_63_RING = 7 };
enum { FORMAT_MEZ_VAL_PREC = 2, FORMAT_RING = 3 };
enum {
    MENU_LOAD_FROM_FILE = 1,
    MENU_SAVE_TO_FILE = 2,
    MENU_LOAD_SETTINGS = 3,
    MENU_SAVE_SETTINGS = 4
};
