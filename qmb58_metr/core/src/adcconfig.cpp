/*
 * Turns the form's combo indexes into the packed acquisition record, zero-filled first so that
 * every reserved byte is zero.
 */
#include "qmb58core/adcconfig.h"

#include <cstring>

Qmb58AdcConfig qmb58BuildConfig(const Qmb58FormState &form) {
    Qmb58AdcConfig cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.freqCode = static_cast<uint8_t>(form.freqIndex);
    cfg.dataFormat = static_cast<uint8_t>(form.formatIndex);
    // Index 0 is the 10 mA item, which the record codes as 1. Index 1 (2.86 mA) gives 0.
    cfg.currentSource = form.iSrcIndex == 0 ? 1 : 0;
    cfg.testModes = form.testModes ? 1 : 0;
    for (size_t k = 0; k < form.channels.size(); ++k) {
        const Qmb58FormState::Channel &c = form.channels[k];
        cfg.ch[k].enabled = c.enabled ? 1 : 0;
        // The first range item is the wide one, which the module calls range 1.
        cfg.ch[k].rangeCode = c.rangeIndex == 0 ? 1 : 0;
        cfg.ch[k].acCoupling = c.acIndex != 0 ? 1 : 0;
        cfg.ch[k].icpMode = c.modeIndex != 0 ? 1 : 0;
    }
    return cfg;
}
