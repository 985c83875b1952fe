// The process entry of Tamerix.
#include <QApplication>

#include "core/startup.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  return soleprop::start(application);
}
