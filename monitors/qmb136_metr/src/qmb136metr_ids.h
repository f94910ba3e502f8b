// Panels and control ids of QMB136_metr (one enum per panel or tab page).
#pragma once

constexpr const char* QMB136_UIR = "QMB_136_METR.uir";

enum { PANEL = 1, PREF_PANEL = 2, WAIT_PAN = 3 };

// Main panel.
enum {
    PANEL_CRATE_LED = 2,
    PANEL_QMB136_LED = 3,
    PANEL_QMB136_SN = 4,
    PANEL_OPTIONS_BT = 6,
    PANEL_QMB_CRATE = 7,
    PANEL_TAB = 8,
    PANEL_QMB136_SLOT = 9,
    PANEL_RESET_SW = 10,
};
constexpr int MULT_NOM = 0;  // the measurement page
constexpr int MAIN_PAGES = 1;

// Measurement page: per channel n (1-16) the id is the first id + n - 1.
enum {
    TABPANEL_CHANNEL_ON_1 = 101,  // to 116
    TABPANEL_MODE_CH_1 = 121,     // to 136
    TABPANEL_RANGE_CH_1 = 141,    // to 156
    TABPANEL_VALUE_CH_1 = 161,    // to 176
    TABPANEL_R_RANGE_CH_ALL = 29,
    TABPANEL_RANGE_CH_ALL = 34,
    TABPANEL_CORRECTMODE = 39,
    TABPANEL_FREQ = 54,
    TABPANEL_MODE_CH_ALL = 79,
    TABPANEL_CHANNEL_ON_ALL = 88,
    TABPANEL_SAMPLETIME = 91,
    TABPANEL_INTERVAL = 92,
    TABPANEL_TEXTMSG_2 = 93,
};

// Preferences panel and its two pages.
enum { PREF_PANEL_TAB = 2, PREF_PANEL_COMMANDBUTTON_2 = 3, PREF_PANEL_COMMANDBUTTON = 4 };
constexpr int GENE_NOM = 0;
constexpr int PREC_NOM = 1;
enum {
    TABPANEL_4_TEXTMSG_3 = 3,
    TABPANEL_4_CHECKBOX_3 = 4,
    TABPANEL_4_CHECKBOX_2 = 5,
    TABPANEL_4_CHECKBOX = 6
};
enum {
    TABPANEL_5_QMB_RANGE = 2,
    TABPANEL_5_TEXTMSG = 4,
    TABPANEL_5_FREQ = 5,
    TABPANEL_5_QMB_AC = 6,
    TABPANEL_5_QMB_DC = 7
};
enum { MENUBAR_FILE_SAVE_DEFINES = 1, MENUBAR_FILE_LOAD_DEFINES = 2 };
