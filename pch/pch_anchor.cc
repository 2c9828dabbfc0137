// Gives the precompiled-header anchor target something to compile.
