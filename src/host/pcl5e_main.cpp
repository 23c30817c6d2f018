#include "host/startup.hpp"

int main(int argc, char** argv) { return Startup_Main(argc, argv); }
