#pragma once
// The entries through which the layers below reach the application (the
// settings reads of the storage seam; the simulator's training wallet; the
// market views' mode, navigation, sound and settings reads; the trading
// engine's logout flag and settings saves), each a forwarder to gApp or the
// settings store.
// Installed once, as gApp is built before main (app/app.cpp).
void ovInstallAppEntries();
