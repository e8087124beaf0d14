module kx.nativeapi {
    requires jdk.unsupported;
    exports kx.util.windows;
    exports kx.util.kxmedia;
    exports kx.util.load;
}
