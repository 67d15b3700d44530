#include "diskette/disk_bios.h"

#include "platform/machine.h"

void query_system_table(std::uint8_t* buffer) {
  MachineRegisters registers;
  registers.ax = make_word(0x00, 0);
  registers.ds_di = buffer;
  system_information_interrupt(registers);
}

void set_console_state(int flag) {
  MachineRegisters registers;
  registers.ax = make_word(0x0B, static_cast<std::uint8_t>(flag));
  console_service_interrupt(registers);
}
