// Panels and control ids of QMB46_metr (one enum per panel or tab page).
#pragma once

constexpr const char* QMB46_UIR = "QMB_46_METR.uir";

enum { PANEL = 1, PREF_PANEL = 2, WAIT_PAN = 3 };

// Main panel.
enum {
    PANEL_QMB_LED = 2,
    PANEL_QMB46_LED = 3,
    PANEL_QMB46_SN = 4,
    PANEL_OPTIONS_BT = 6,
    PANEL_QMB_CRATE = 7,
    PANEL_TAB = 8,
    PANEL_QMB46_SLOT = 9,
    PANEL_RESET_SW = 10,
};
constexpr int MULT_NOM = 0;  // the measurement page

// Measurement page: per channel n (1-32) the id is the first id + n - 1.
enum {
    TABPANEL_CHANNEL_ON_1 = 11,  // to 42
    TABPANEL_MODE_CH_1 = 51,     // to 82
    TABPANEL_RANGE_CH_1 = 131,   // to 162 (Range_ch_1, Range_ch_4, ... Range_ch_64)
    TABPANEL_VALUE_CH_1 = 211,   // to 242
    TABPANEL_FREQ_CH_1 = 251,    // to 282
    TABPANEL_Range_ch_0 = 125,
    TABPANEL_MULT_FREQ = 126,
    TABPANEL_MODE_CH_34 = 127,
    TABPANEL_MODE_CH_33 = 128,
    TABPANEL_CHANNEL_ON_0 = 202,
};

// Preferences panel and its two pages.
enum { PREF_PANEL_TAB = 2, PREF_PANEL_COMMANDBUTTON_2 = 3, PREF_PANEL_COMMANDBUTTON = 4 };
constexpr int GENE_NOM = 0;
constexpr int PREC_NOM = 1;
enum { TABPANEL_4_TEXTMSG_3 = 3, TABPANEL_4_CHECKBOX_2 = 4, TABPANEL_4_CHECKBOX = 5 };
enum {
    TABPANEL_5_RING = 2,
    TABPANEL_5_TEXTMSG = 4,
    TABPANEL_5_RING_3 = 5,
    TABPANEL_5_NUMERIC_4 = 6,
    TABPANEL_5_NUMERIC_3 = 7,
    TABPANEL_5_NUMERIC_2 = 8,
    TABPANEL_5_NUMERIC = 9,
};
enum { MENUBAR_FILE_SAVE_DEFINES = 1, MENUBAR_FILE_LOAD_DEFINES = 2 };
