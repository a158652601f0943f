// What the panic panel needs of the plug-in it stands for, so that the panel
// works for any plug-in format: the options and the send control by index
// (the order of SPluginPanel's PARAMETER_ values: the first three, the send
// control, then the popup's four), and the press of the panic button.
#pragma once

class SIPanelTarget {
public:
    virtual ~SIPanelTarget() = default;
    // Idle or editor thread: 0 or 1.
    virtual float GetPanelValue(int index) = 0;
    // Editor thread: a button changed an option.
    virtual void PanelValueChanged(int index, float value) = 0;
    // Editor thread: one press of the panic button asks for exactly one burst.
    virtual void PanelPanic() = 0;
};
