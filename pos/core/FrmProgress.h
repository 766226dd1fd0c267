#pragma once

#include "form/Controls.h"
#include "form/Form.h"

namespace br {

// The small window "Arbeid pågår..." that a long run shows while it works:
// a bar filling the window over a label. It has no code of its own; the run
// sets the bar's range and value, or hides the bar and writes the label.
class FrmProgress : public Form
{
public:
    FrmProgress();

    BR_CONTROL(Label, Label1, QStringLiteral("tekst"));
    BR_CONTROL(ProgressBarControl, ProgressBar);
};

} // namespace br
