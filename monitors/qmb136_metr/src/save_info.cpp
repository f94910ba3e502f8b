// The divider of a table frequency, and the self-calibration that leaves a coefficient file:
// a service routine for the bench, run with the acquisition stopped.
#include <ctime>
#include <mutex>
#include <string>

#include "base/atomic_file.h"
#include "monitor/defs_file.h"
#include "qmb136core/acquisition.h"
#include "qmb136core/coef_file.h"
#include "qmb136metr.h"

int QmbSetFrq(int index) {
    double hz = 0.0;
    {
        std::lock_guard<std::mutex> lock(DefsMutex);
        if (index >= 0 && index < Defs.freqCount && index < QMB136_FREQ_CAPACITY)
            hz = Defs.freqTable[index];
    }
    hqmb136.divider = DividerOfFrequency(hz);
    return 0;
}

int SaveInfo(int freqIndex) {
    QmbSetFrq(freqIndex);
    // A frequency no divider gives has no frame frequency to name the file after.
    if (hqmb136.divider < 1) return QMB136_E_CONFIG;
    hqmb136.interval = 0;
    hqmb136.config731 = 0;
    hqmb136.config732 = 1;
    hqmb136.channelCount = 1;  // the first logical channel of the table
    int rc = QMB136_SetADC(&hqmb136);
    if (rc != 0) return rc;
    if ((rc = QMB136_Calibrate(&hqmb136)) != 0) return rc;
    const std::string name = CoefFileName(hqmb136.divider, hqmb136.serial, sizeof hqmb136.serial);
    const std::vector<uint8_t> image = CoefFileImage(std::time(nullptr), hqmb136);
    std::string why;
    if (!base::writeFileAtomically(DefsPath(name.c_str()), image.data(), image.size(), &why))
        return SAVE_INFO_E_FILE;
    return 0;
}
