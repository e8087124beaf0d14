module com.example.consumer {
    requires kx.nativeapi;
}
