// Panel and control ids of the UI resource "qmb229metr.uir". Ids are what the program's
// code addresses; qmb229metr_panels.cpp maps them to the forms' object names.
#pragma once

// The five panels below are loaded from this resource; LoadQmb229Panels returns -1 and shows
// nothing when any of them is missing.
#define QMB229_UIR "qmb229metr.uir"

// Panels.
enum { EEPROMEL = 1, PANEL = 2, PANEL_PREF = 3, PANEL_UMPR = 4, REFPANEL = 5 };

// Main panel.
enum {
    // Main panel ids have gaps (1, 8, 15 to 17, 19), so they must be taken from this list, not
    // counted.
    PANEL_GS08_LED = 2,
    PANEL_QMB_LED = 3,
    PANEL_QMB229_LED = 4,
    PANEL_QMB_229_TYPE = 5,
    PANEL_QMB229API_VERSION = 6,
    PANEL_QMB_229_SN = 7,
    // The connect sequence dims this button while it runs and undims it at the end, whether or not
    // it completed.
    PANEL_OPTIONS_BT = 9,
    PANEL_QMB_CRATE = 10,
    PANEL_PICTURE_SET = 11,
    PANEL_QMB229_SLOT = 12,
    PANEL_RESET_SW = 13,
    PANEL_COMMANDBUTTON = 14,
    PANEL_SPLITTER = 18,
    // Holds the four pages below; after the connect sequence, the page active here is read back
    // into CURRENT_PAGE.
    PANEL_TAB = 20,
};

// Tab pages of PANEL_TAB.
enum { MULT_PAGE = 0, AUTO_PAGE = 1, MANU_PAGE = 2, NALA_PAGE = 3, MAIN_PAGES = 4 };

// Page 0 "Мультиметр".
enum {
    // The value ids run backwards (CH_8 is 2, CH_1 is 10, and 9 is skipped), and the Range and
    // Ch_on ids follow no channel order. Code that goes by channel number has to name each id
    // rather than add an offset.
    MULT_TAB_Value_CH_8 = 2,
    MULT_TAB_Value_CH_7 = 3,
    MULT_TAB_Value_CH_6 = 4,
    MULT_TAB_Value_CH_5 = 5,
    MULT_TAB_Value_CH_4 = 6,
    MULT_TAB_Value_CH_3 = 7,
    MULT_TAB_Value_CH_2 = 8,
    MULT_TAB_Value_CH_1 = 10,
    MULT_TAB_REF_MODE = 11,
    MULT_TAB_MODEEE = 12,
    MULT_TAB_Ch_on_8 = 13,
    MULT_TAB_Range_ch_3 = 15,
    MULT_TAB_Range_ch_2 = 16,
    MULT_TAB_SOURCE_CAPTION = 17,
    MULT_TAB_Range_ch_1 = 18,
    MULT_TAB_Range_ch_5 = 19,
    MULT_TAB_Range_ch_6 = 20,
    MULT_TAB_Range_ch_7 = 21,
    MULT_TAB_Range_ch_8 = 22,
    MULT_TAB_Range_ch_4 = 23,
    MULT_TAB_Range_ch_0 = 24,
    MULT_TAB_Ch_on_7 = 25,
    MULT_TAB_Ch_on_6 = 30,
    MULT_TAB_Ch_on_5 = 33,
    MULT_TAB_CALIBRATOR_BOX = 37,
    MULT_TAB_Ch_on_4 = 38,
    MULT_TAB_CALIBRATOR_CAPTION = 40,
    MULT_TAB_METER_CAPTION = 41,
    MULT_TAB_UADC = 42,
    MULT_TAB_Ch_on_3 = 43,
    MULT_TAB_UDAC_R = 45,
    MULT_TAB_UADC_R = 46,
    MULT_TAB_UDAC = 47,
    MULT_TAB_Ch_on_2 = 48,
    MULT_TAB_CALIBRATOR_LINE = 50,
    MULT_TAB_Ch_on_0 = 52,
    MULT_TAB_BRIDGE_CONNECT_ch_4 = 53,
    MULT_TAB_BRIDGE_CONNECT_ch_3 = 54,
    MULT_TAB_BRIDGE_CONNECT_ch_2 = 55,
    MULT_TAB_QB_UNBALANCE_ch_4 = 56,
    MULT_TAB_BRIDGE_CONNECT_ch_1 = 57,
    MULT_TAB_QB_UNBALANCE_ch_3 = 58,
    MULT_TAB_Ch_on_1 = 59,
    MULT_TAB_QB_UNBALANCE_ch_2 = 60,
    MULT_TAB_USE_CALIBR_COEFFS = 62,
    MULT_TAB_QB_UNBALANCE_ch_1 = 63,
    // Column captions of the bridge rows (shown with them).
    MULT_TAB_BRIDGE_CAPTION = 64,
    MULT_TAB_UNBALANCE_CAPTION = 65,
};

// Page 1 "Автокалибровка".
enum {
    AUTO_TAB_LISTTABLE_2 = 2,
    AUTO_TAB_WRITE_REF = 3,
    AUTO_TAB_GET_REF = 4,
    AUTO_TAB_STOP = 5,
    AUTO_TAB_WRITE = 6,
    AUTO_TAB_VERIFY = 7,
    AUTO_TAB_CALIBRATE = 9,
    AUTO_TAB_CH_SEL = 10,
    AUTO_TAB_TABLE = 11,
    // Dimmed at the start of the connect sequence.
    AUTO_TAB_REF_SELECT = 12,
    AUTO_TAB_Range_ch1_0 = 13,
    AUTO_TAB_REF_IN_MEMORY = 15,
    AUTO_TAB_K_REF = 16,
    AUTO_TAB_CURRENT_REF = 17,
};

// Page 2 "Ручная калибровка".
enum {
    MANU_TAB_TABLE = 2,
    MANU_TAB_WRITE = 3,
    MANU_TAB_READ = 4,
    MANU_TAB_SAVE = 5,
    MANU_TAB_LOAD = 6,
    MANU_TAB_LISTTABLE_2 = 11,
    MANU_TAB_CHECKBOX = 12,
    // Dimmed at the start of the connect sequence, together with AUTO_TAB_REF_SELECT.
    MANU_TAB_REF_VOLTAGE = 13,
};

// Page 3 "Наладка".
enum {
    // This page is made visible only when the settings ask for adjustment mode, and only for a
    // metrologist after a completed connect sequence.
    NALA_TAB_LISTTABLE_2 = 2,
    NALA_TAB_VERIFY_BUTTON = 3,
    NALA_TAB_CALIBRATE_BUTTON = 4,
    NALA_TAB_TEST_4_LED = 5,
    NALA_TAB_CHANNELS_TEST_BUTTON = 6,
    NALA_TAB_TEST_4_CHECKBOX = 7,
    NALA_TAB_TEST_3_LED = 8,
    NALA_TAB_INTERFACE_TEST_BUTTON = 9,
    NALA_TAB_TEST_3_CHECKBOX = 10,
    NALA_TAB_TEST_2_LED = 11,
    NALA_TAB_TEST_1_LED = 12,
    NALA_TAB_TEST_2_CHECKBOX = 13,
    NALA_TAB_TEST_1_CHECKBOX = 14,
};

// Metrologist options "Настройки".
enum { PANEL_PREF_TAB = 2, PANEL_PREF_OK = 3, PANEL_PREF_CANCEL = 4 };
// Page indices 0 to 3 of PANEL_PREF_TAB; each prefix is shared with the control enum of the same
// name below.
enum { GENE_NOM = 0, PREC_NOM = 1, ASET_NOM = 2, VSET_NOM = 3 };
enum {
    GENE_TAB_GS_08_port = 2,
    GENE_TAB_SHOW_BRIDGE_CONNECT = 3,
    GENE_TAB_SHOW_NALADKA_CHECKBOX = 4,
    GENE_TAB_CHECKBOX_3 = 5,
    GENE_TAB_CHECKBOX_2 = 6,
    GENE_TAB_CHECKBOX = 7,
    GENE_TAB_NUMERIC = 13,
    GENE_TAB_USE_GS08 = 15,
    GENE_TAB_SHOW_USE_FAB_COEFFS = 16,
};
enum {
    PREC_TAB_UADC_R = 2,
    PREC_TAB_RING = 3,
    PREC_TAB_NUMERIC_3 = 4,
    PREC_TAB_NUMERIC_2 = 5,
    PREC_TAB_NUMERIC = 6,
};
enum {
    ASET_TAB_RING = 2,
    ASET_TAB_NUMERIC_6 = 3,
    ASET_TAB_NUMERIC_5 = 4,
    ASET_TAB_NUMERIC_7 = 5,
    ASET_TAB_NUMERIC_4 = 6,
    ASET_TAB_NUMERIC_3 = 7,
    ASET_TAB_NUMERIC_2 = 8,
    ASET_TAB_NUMERIC = 9,
};
enum {
    VSET_TAB_RING = 2,
    VSET_TAB_VERIFICATION_TYPE = 3,
    VSET_TAB_LISTBOX = 4,
    VSET_TAB_NUMERIC = 5,
    VSET_TAB_NUMERIC_2 = 6,
    VSET_TAB_GENERATE = 7,
    VSET_TAB_DELETE_ALL = 8,
    VSET_TAB_DELETE = 9,
    VSET_TAB_ADD = 10,
    VSET_TAB_CHECKBOX = 11,
    VSET_TAB_NUMERIC_3 = 12,
};

// User options "Настройки".
enum {
    // Control ids start at 2 here too, with gaps at 5 and 10.
    PANEL_UMPR_CHECKBOX_3 = 2,
    PANEL_UMPR_CHECKBOX_2 = 3,
    PANEL_UMPR_CHECKBOX_1 = 4,
    PANEL_UMPR_NUMERIC_2 = 6,
    PANEL_UMPR_OK = 7,
    PANEL_UMPR_CANCEL = 8,
    PANEL_UMPR_NUMERIC_1 = 9,
    PANEL_UMPR_MODEEE = 11,
};

// EEPROM viewer.
enum { EEPROMEL_TABLE = 2, EEPROMEL_READ = 3, EEPROMEL_EXIT = 4 };

// Reference measurement "REF MESURE".
enum {
    // Unlike the other lists, these ids run without gaps from 2 to 6.
    REFPANEL_UADC = 2,
    REFPANEL_UADC_R = 3,
    REFPANEL_OK = 4,
    REFPANEL_CANCEL = 5,
    REFPANEL_HINT = 6
};
