/*
 * Program entry: passes the arguments to app_main and returns its exit code.
 */
#include "app/app_main.hpp"

int main(int argc, char** argv) { return vantrel::app::app_main(argc, argv); }
