// A second process of the simulated device (TAGWRIGHT_DEVICE from the environment) that
// acts on the RFID module the way another program would:
//   device_child place-tag <id> [answer-from-read]
//   device_child set-default <parameter> <value>   power up, store a 1-byte default, power down
//   device_child read <parameter>                  power up, print the value in hex, power down
//   device_child open-port [keep]                  open "COM3:", print the status; free the
//                                                  device, or with keep end holding it
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device/rfid.h"
#include "hostce/utf.h"
#include <cvapi.h>
#include <skyetek.h>

namespace {

SKYETEK_DEVICE g_device = nullptr;
SKYETEK_READER g_reader = nullptr;

bool PowerUp() {
    SKYETEK_SERIAL_SETTINGS settings = {38400, 8, SKYETEK_ONE_STOP_BIT, SKYETEK_NO_PARITY};
    CVSetGPIO(1, CV_GPIO_MODULE_POWER);
    CVSetGPIODirection(CV_GPIO_OUTPUT, CV_GPIO_MODULE_POWER);
    return SkyeTek_CreateDevice(u"COM3:", &g_device) == SKYETEK_SUCCESS &&
           SkyeTek_SetSerialOptions(g_device, &settings) == SKYETEK_SUCCESS &&
           SkyeTek_CreateReader(g_device, &g_reader) == SKYETEK_SUCCESS;
}

void PowerDown() {
    SkyeTek_FreeReader(g_reader);
    SkyeTek_FreeDevice(g_device);
    CVSetGPIO(0, CV_GPIO_MODULE_POWER);
}

}  // namespace

int main(int argc, char** argv) {
    device::rfid::SetLinkModel(false);
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "place-tag" && argc >= 3) {
        uint32_t from = argc > 3 ? uint32_t(std::strtoul(argv[3], nullptr, 10)) : 1;
        return device::rfid::PlaceTag(hostce::ToUtf16(argv[2]), from) ? 0 : 1;
    }
    if (command == "set-default" && argc == 4) {
        if (!PowerUp()) return 2;
        SKYETEK_DATA* data = SkyeTek_AllocateData(1);
        data->bytes[0] = BYTE(std::strtoul(argv[3], nullptr, 10));
        SKYETEK_STATUS status = SkyeTek_SetDefaultSystemParameter(g_reader, DWORD(std::atoi(argv[2])), data);
        SkyeTek_FreeData(data);
        PowerDown();
        return status == SKYETEK_SUCCESS ? 0 : 1;
    }
    if (command == "read" && argc == 3) {
        if (!PowerUp()) return 2;
        SKYETEK_DATA* data = nullptr;
        SKYETEK_STATUS status = SkyeTek_GetSystemParameter(g_reader, DWORD(std::atoi(argv[2])), &data);
        if (status == SKYETEK_SUCCESS)
            for (DWORD i = 0; i < data->size; ++i) std::printf("%02X", data->bytes[i]);
        SkyeTek_FreeData(data);
        PowerDown();
        return status == SKYETEK_SUCCESS ? 0 : 1;
    }
    if (command == "open-port" && argc <= 3) {
        SKYETEK_STATUS status = SkyeTek_CreateDevice(u"COM3:", &g_device);
        std::printf("%d", status);
        if (argc == 2) SkyeTek_FreeDevice(g_device);
        return 0;
    }
    std::fprintf(stderr, "device_child: unknown command\n");
    return 64;
}
