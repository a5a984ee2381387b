#pragma once

namespace trawler {

class QueryWindowController;

// Builds a query window the way an interface file would: the window "QueryWindow" with its
// menus, its controller "queryWindowController", the content controller and every child
// controller embedded in its container, with the window's own commands connected.
class QueryWindowStoryboard {
public:
    static QueryWindowController* instantiateController();
};

} // namespace trawler
