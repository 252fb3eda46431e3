#pragma once
// Program version, as printed by "corvane --version".
const char* CorvaneVersion();
