#pragma once
// The main window's remembered switches and sizes, registered with its state
// store under their component names ("NSaveDate1_Checked",
// "PageControl1_ActivePage", the filter lookups' drop-down sizes ...): each
// with a getter and a setter that sets the widget without a refresh.
class MainStateStore;
class TfmMain;

// The window's parts must exist; the store keeps the order of registration.
void registerMainProperties(TfmMain &window, MainStateStore &store);
