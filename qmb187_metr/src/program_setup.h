// What QMB187_metr sets up before its window exists: its policy for the class library and its
// module class in the module factory. main() and the tests call it alike.
#pragma once

void setUpQmb187Program();
