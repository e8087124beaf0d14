package kx.util.load;

import java.nio.channels.FileChannel;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;

/** Another process that holds a folder's lock file until its standard input closes. */
public final class HoldLock {
    private HoldLock() {}

    public static void main(String[] args) throws Exception {
        try (FileChannel channel = FileChannel.open(Paths.get(args[0]), StandardOpenOption.CREATE,
                                                    StandardOpenOption.WRITE)) {
            channel.lock();
            System.out.println("locked");
            System.out.flush();
            while (System.in.read() >= 0) {
                // held until the test closes the pipe
            }
        }
    }
}
