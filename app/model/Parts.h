#pragma once
// What is left of the components' pointer struct: the bar, which shell/App sets once made.
// Nothing in the bar takes it any more. Names only: this folder includes none of them.

class BarController;

struct Parts {
    BarController* barPart = nullptr;

    BarController& bar() const { return *barPart; }
};
